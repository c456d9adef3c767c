// Bushing exchange code texts.
#include "shared/CodigoTroca.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Each code is its index in the list: 0 is RBC and 3 is ABC.
TEST(CodigoTroca, ListIndexedByCode) {
    EXPECT_EQ(lq::CodigoTrocaLista(),
              QStringList({"RBC", "ARC", "ABR", "ABC"}));
}

// Every code outside 0 to 3, including negatives and the int extremes, gives ABC, the same text as
// code 3.
TEST(CodigoTroca, TextOfEachCodeAndAnyOtherIsAbc) {
    const struct {
        int code;
        const char* text;
    } cases[] = {{0, "RBC"},   {1, "ARC"},     {2, "ABR"},     {3, "ABC"},     {4, "ABC"},
                 {9, "ABC"},   {-1, "ABC"},    {65535, "ABC"}, {INT_MIN, "ABC"}, {INT_MAX, "ABC"}};
    for (const auto& c : cases)
        EXPECT_EQ(lq::CodigoTroca(c.code), QString::fromLatin1(c.text)) << c.code;
}

}  // namespace
