/*
 * Checks which kind of identifier a language code leads to, and how typed text is normalised and
 * validated for a kind, with both calls given the same raw text.
 */
#include "services/PatientIdentifier.h"

#include <gtest/gtest.h>

using namespace fendral;
using namespace fendral::services;

TEST(PatientIdentifier, KindFollowsTheLanguage)
{
    EXPECT_EQ(patientid::kindForLanguage(" IT "), 1);
    EXPECT_EQ(patientid::kindForLanguage("en"), 2);
    EXPECT_EQ(patientid::kindForLanguage("tr"), 0);
    EXPECT_EQ(patientid::kindForLanguage("de"), 0);
    EXPECT_EQ(patientid::kindForLanguage(""), 0);
}

TEST(PatientIdentifier, NormaliseAndValidateByKind)
{
    struct Case {
        int kind;
        const char* typed;
        const char* normalised;
        bool valid;
    };
    // In the first row digits 1 and 9 are 1 and the others up to there are 0, so the tenth is 2 *
    // 7 mod 10 = 4 and the last is (1 + 1 + 4) mod 10 = 6. Empty input is valid for kinds 0 and 1,
    // kind 2 accepts 32 characters but not 33, and the unknown kind 7 is refused.
    const Case cases[] = {
        {0, " 100.000.001-46 ", "10000000146", true},
        {0, "10000000147", "10000000147", false}, // wrong last check digit
        {0, "10000000156", "10000000156", false}, // wrong tenth check digit
        {0, "01234567890", "01234567890", false}, // leading zero
        {0, "1234567890", "1234567890", false}, // ten digits
        {0, "   ", "", true},
        {1, "rss mra 85t10 a562s", "RSSMRA85T10A562S", true},
        {1, "RSSMRA85T10A562T", "RSSMRA85T10A562T", false}, // check letter
        {1, "RSSMRA85T10A56", "RSSMRA85T10A56", false},
        {1, "", "", true},
        {2, "  free text  ", "free text", true},
        {2, "12345678901234567890123456789012", "12345678901234567890123456789012", true},
        {2, "123456789012345678901234567890123", "123456789012345678901234567890123", false},
        {7, "x", "x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(patientid::normalize(c.kind, c.typed), QString::fromUtf8(c.normalised)) << c.typed;
        EXPECT_EQ(patientid::isValid(c.kind, c.typed), c.valid) << c.kind << " " << c.typed;
    }
}
