#include <gtest/gtest.h>
TEST(Designer, Placeholder) {}
