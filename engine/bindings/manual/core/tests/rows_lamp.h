#pragma once
// A class that rows_test.cpp lists and rows_lamp.cpp binds the rows of.
#include <cstdint>

struct Lamp {
    int32_t watts = 60;
};
