#include <brak/brak.hpp>
#include <gtest/gtest.h>
