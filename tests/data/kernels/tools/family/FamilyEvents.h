/*
 * Defines an empty event that carries no data beyond its type.
 */
#pragma once

struct KernelDoneEvent {};
