#include "error.h"

#include <gtest/gtest.h>
TEST(Error, Placeholder) {}
