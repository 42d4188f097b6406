/*
 * Defines an empty struct in the header that Curve.h includes.
 */
#pragma once

struct Record {};
