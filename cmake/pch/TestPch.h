// Precompiled for every test program, beside its layer's own precompiled headers.
#pragma once

#include <gtest/gtest.h>
