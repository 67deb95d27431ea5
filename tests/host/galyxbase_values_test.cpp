// Typed values, rounding and text helpers of the base library.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "galyxbase/any.h"
#include "galyxbase/exceptions.h"
#include "galyxbase/literature.h"
#include "galyxbase/text.h"
#include "galyxbase/timer.h"

namespace {

using GalyxBase::Any;
using GalyxBase::ScalarAny;

// Each Any's type text is the held type's name plus "Any", and typeName drops that suffix; a clone
// keeps the same type text and compares equal to its source.
TEST(GalyxAny, TypeTextsEndInAnyAndNameTheHeldType) {
  struct Case {
    std::unique_ptr<Any> value;
    const char* text;
    const char* name;
  };
  Case cases[] = {
      {std::make_unique<ScalarAny<double>>(1.5), "DoubleAny", "Double"},
      {std::make_unique<ScalarAny<int>>(-3), "IntAny", "Int"},
      {std::make_unique<ScalarAny<unsigned>>(3u), "UnsignedAny", "Unsigned"},
      {std::make_unique<ScalarAny<long>>(-4L), "LongAny", "Long"},
      {std::make_unique<ScalarAny<std::uint64_t>>(5u), "UInt64Any", "UInt64"},
      {std::make_unique<ScalarAny<bool>>(true), "BoolAny", "Bool"},
      {std::make_unique<ScalarAny<std::string>>("x"), "StringAny", "String"},
      {std::make_unique<GalyxBase::DoubleVectorAny>(std::vector<double>{1.0}), "DoubleVectorAny",
       "DoubleVector"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value->typeText(), c.text);
    EXPECT_EQ(c.value->typeName(), c.name);
    const std::unique_ptr<Any> copy = c.value->clone();
    EXPECT_EQ(copy->typeText(), c.text);
    EXPECT_TRUE(copy->equals(*c.value));
  }
}

// Only a single trailing "Any" is cut, so "AnyAny" keeps one and the bare "Any" becomes empty;
// text without the suffix comes back unchanged.
TEST(GalyxAny, TypeNameRemovesOnlyOneTrailingAny) {
  EXPECT_EQ(GalyxBase::typeNameFromText("GroupContainerAny"), "GroupContainer");
  EXPECT_EQ(GalyxBase::typeNameFromText("AnyAny"), "Any");
  EXPECT_EQ(GalyxBase::typeNameFromText("Plain"), "Plain");
  EXPECT_EQ(GalyxBase::typeNameFromText("Any"), "");
}

// A conversion succeeds when the value carries over whole: 3e9 goes to a long, a bool reads as 1,
// and strings are parsed, accepting a leading plus, the full uint64 range, and "true" or "0" for
// bool.
TEST(GalyxAny, ScalarsConvertWhereTheValueFits) {
  EXPECT_EQ(ScalarAny<int>(7).toDouble(), 7.0);
  EXPECT_EQ(ScalarAny<double>(-4.0).toInt(), -4);
  EXPECT_EQ(ScalarAny<double>(3e9).toLong(), 3000000000L);
  EXPECT_EQ(ScalarAny<unsigned>(4000000000u).toUInt64(), 4000000000u);
  EXPECT_EQ(ScalarAny<bool>(true).toInt(), 1);
  EXPECT_TRUE(ScalarAny<int>(2).toBool());
  EXPECT_FALSE(ScalarAny<double>(0.0).toBool());
  EXPECT_EQ(ScalarAny<std::string>("42").toInt(), 42);
  EXPECT_EQ(ScalarAny<std::string>("+42").toUnsigned(), 42u);
  EXPECT_EQ(ScalarAny<std::string>("-2.5").toDouble(), -2.5);
  EXPECT_EQ(ScalarAny<std::string>("18446744073709551615").toUInt64(),
            std::numeric_limits<std::uint64_t>::max());
  EXPECT_TRUE(ScalarAny<std::string>("true").toBool());
  EXPECT_FALSE(ScalarAny<std::string>("0").toBool());
}

TEST(GalyxAny, ConversionsThatLoseTheValueThrow) {
  // A fraction, text that is no number and a vector are wrong kinds; numbers
  // outside the target's range are out of bound. Nothing wraps or truncates.
  EXPECT_THROW(ScalarAny<double>(2.5).toInt(), GalyxBase::WrongTypeException);
  // NaN counts as a wrong kind, not as out of bound.
  EXPECT_THROW(ScalarAny<double>(std::nan("")).toLong(), GalyxBase::WrongTypeException);
  EXPECT_THROW(ScalarAny<std::string>("12abc").toInt(), GalyxBase::WrongTypeException);
  EXPECT_THROW(ScalarAny<std::string>("").toDouble(), GalyxBase::WrongTypeException);
  EXPECT_THROW(ScalarAny<std::string>("yes").toBool(), GalyxBase::WrongTypeException);
  EXPECT_THROW(GalyxBase::DoubleVectorAny({1.0}).toDouble(), GalyxBase::WrongTypeException);
  // Range failures raise OutOfBoundException instead: a negative int for unsigned, a long too
  // large for int, 1e30 for uint64, and the largest uint64 for long.
  EXPECT_THROW(ScalarAny<int>(-1).toUnsigned(), GalyxBase::OutOfBoundException);
  EXPECT_THROW(ScalarAny<long>(5000000000L).toInt(), GalyxBase::OutOfBoundException);
  EXPECT_THROW(ScalarAny<double>(1e30).toUInt64(), GalyxBase::OutOfBoundException);
  EXPECT_THROW(ScalarAny<std::uint64_t>(std::numeric_limits<std::uint64_t>::max()).toLong(),
               GalyxBase::OutOfBoundException);
  // The exception carries the type names without the Any suffix, and what() builds its message
  // from the given and the expected name.
  try {
    ScalarAny<double>(2.5).toInt();
    FAIL() << "no exception";
  } catch (const GalyxBase::WrongTypeException& e) {
    EXPECT_EQ(e.givenType(), "Double");
    EXPECT_EQ(e.expectedType(), "Int");
    EXPECT_STREQ(e.what(), "Wrong type: Double given, Int expected");
  }
}

// Doubles print without a trailing point or zeros, so -2.0 becomes "-2". Vectors print as a
// parenthesised, comma-separated list, and an empty one as "()".
TEST(GalyxAny, TextFormsReadBackToTheSameValue) {
  EXPECT_EQ(ScalarAny<double>(0.1).toString(), "0.1");
  EXPECT_EQ(ScalarAny<double>(-2.0).toString(), "-2");
  EXPECT_EQ(ScalarAny<int>(-17).toString(), "-17");
  EXPECT_EQ(ScalarAny<bool>(false).toString(), "false");
  EXPECT_EQ(ScalarAny<std::string>("a b").toString(), "a b");
  EXPECT_EQ(GalyxBase::DoubleVectorAny({1.5, -2.0, 0.25}).toString(), "(1.5, -2, 0.25)");
  EXPECT_EQ(GalyxBase::DoubleVectorAny({}).toString(), "()");
  // The fixed seed makes the 200 samples repeatable. Parsing each printed double must give back
  // exactly the same value, so toString keeps enough digits for an exact round trip.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> spread(-1e6, 1e6);
  for (int i = 0; i < 200; ++i) {
    const double x = spread(random);
    EXPECT_EQ(ScalarAny<std::string>(ScalarAny<double>(x).toString()).toDouble(), x);
  }
}

// value<T> hands out the held object through the Any base, and holds<T> tests the type without
// throwing. A mismatch throws WrongTypeException naming both the held type and the requested type.
TEST(GalyxAny, ValueGivesTheHeldObjectOrNamesBothTypes) {
  const GalyxBase::DoubleVectorAny vector({1.0, 2.0, 3.0});
  const Any& any = vector;
  EXPECT_TRUE(any.holds<std::vector<double>>());
  EXPECT_EQ(any.value<std::vector<double>>().at(2), 3.0);
  // A ScalarAny is an AnyDataHolder of its type.
  const ScalarAny<int> five(5);
  EXPECT_EQ(static_cast<const Any&>(five).value<int>(), 5);
  EXPECT_FALSE(static_cast<const Any&>(five).holds<double>());
  try {
    static_cast<const Any&>(five).value<std::vector<double>>();
    FAIL() << "no exception";
  } catch (const GalyxBase::WrongTypeException& e) {
    EXPECT_EQ(e.givenType(), "Int");
    EXPECT_EQ(e.expectedType(), "DoubleVector");
  }
  // equals compares the type as well as the content, so an int 1 and a long 1 differ.
  EXPECT_FALSE(ScalarAny<int>(1).equals(ScalarAny<long>(1)));
  EXPECT_FALSE(ScalarAny<int>(1).equals(ScalarAny<int>(2)));
}

// These exceptions can be caught as std::exception, and what() returns the message unchanged,
// leading space included. getMessage on the FailedException base gives the same text.
TEST(GalyxExceptions, EveryHostExceptionIsAStandardException) {
  const auto message = [](const std::exception& e) { return std::string(e.what()); };
  EXPECT_EQ(message(GalyxBase::OperationFailedException("a")), "a");
  EXPECT_EQ(message(GalyxBase::InitializationFailedException(" b")), " b");
  EXPECT_EQ(message(GalyxBase::OutOfBoundException("c")), "c");
  const GalyxBase::FailedException& failed = GalyxBase::InitializationFailedException("d");
  EXPECT_EQ(failed.getMessage(), "d");
}

// Ties go away from zero at any digit count. This includes 1.005 and 2.675, whose nearest doubles
// lie just below the half, so rounding follows the decimal value. Negative digits round left of
// the point: 1234.5 at -2 gives 1200, and 1250 gives 1300.
TEST(GalyxRound, HalvesGoAwayFromZero) {
  struct Case {
    double value;
    int digits;
    double expected;
  };
  const Case cases[] = {
      {2.5, 0, 3.0},
      {-2.5, 0, -3.0},
      {0.5, 0, 1.0},
      {-0.5, 0, -1.0},
      {1.5, 0, 2.0},
      {-1.5, 0, -2.0},
      {2.4999, 0, 2.0},
      {-2.4999, 0, -2.0},
      {0.125, 2, 0.13},
      {-0.125, 2, -0.13},
      {0.015, 2, 0.02},
      {-0.015, 2, -0.02},
      {1.005, 2, 1.01},
      {2.675, 2, 2.68},
      {1.234565, 5, 1.23457},
      {-1.234565, 5, -1.23457},
      {1.234564999, 5, 1.23456},
      {0.999995, 5, 1.0},
      {-0.999995, 5, -1.0},
      {9.5, 0, 10.0},
      {1234.5, -2, 1200.0},
      {1250.0, -2, 1300.0},
      {-1250.0, -2, -1300.0},
      {49.0, -2, 0.0},
      {50.0, -2, 100.0},
      {0.0004, 3, 0.0},
      {0.0005, 3, 0.001},
      {1e-30, 5, 0.0},
      {123.0, 5, 123.0},
      {1e300, 2, 1e300},
      {0.1 + 0.2, 1, 0.3},
      {3.14159, 0, 3.0},
      {-3.14159, 3, -3.142},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " to " + std::to_string(c.digits));
    EXPECT_EQ(GalyxBase::round(c.value, c.digits), c.expected);
  }
}

// Over 500 seeded values and 0 to 6 digits, round(-x) mirrors round(x), and rounding a rounded
// value changes nothing. The result stays within half a unit of the last kept digit, with a 1e-9
// relative slack. NaN stays NaN, and negative infinity passes through.
TEST(GalyxRound, IsSymmetricAndIdempotent) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> spread(-1000.0, 1000.0);
  for (int i = 0; i < 500; ++i) {
    const double x = spread(random);
    for (int digits = 0; digits <= 6; ++digits) {
      const double r = GalyxBase::round(x, digits);
      EXPECT_EQ(GalyxBase::round(-x, digits), -r);
      EXPECT_EQ(GalyxBase::round(r, digits), r);
      EXPECT_LE(std::fabs(r - x), 0.5 * std::pow(10.0, -digits) * (1 + 1e-9));
    }
  }
  EXPECT_TRUE(std::isnan(GalyxBase::round(std::nan(""), 2)));
  EXPECT_EQ(GalyxBase::round(-INFINITY, 2), -INFINITY);
}

// Only characters from the given set are removed, and only at the ends. In " \ta" the tab stops
// trimming by spaces, and a text made wholly of trim characters becomes empty on every side.
TEST(GalyxText, TrimRemovesOnlyTheGivenCharactersAtTheEnds) {
  struct Case {
    const char* text;
    const char* chars;
    const char* trimmed;
    const char* left;
    const char* right;
  };
  const Case cases[] = {
      {"  a b  ", " ", "a b", "a b  ", "  a b"},
      {"\t\na\r\n", " \t\r\n", "a", "a\r\n", "\t\na"},
      {"   ", " ", "", "", ""},
      {"", " ", "", "", ""},
      {"xxaxx", "x", "a", "axx", "xxa"},
      {" \ta", " ", "\ta", "\ta", " \ta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(GalyxBase::trim(c.text, c.chars), c.trimmed);
    EXPECT_EQ(GalyxBase::lTrim(c.text, c.chars), c.left);
    EXPECT_EQ(GalyxBase::rTrim(c.text, c.chars), c.right);
  }
  // Without a character set, trim removes spaces, tabs and newlines.
  EXPECT_EQ(GalyxBase::trim(" \t x \n"), "x");
}

// Every unescaped separator splits, so empty pieces stay and empty input gives one empty piece. A
// comma after one backslash stays in its piece with the backslash, while after two backslashes it
// splits. A lone trailing backslash is kept.
TEST(GalyxText, SplitKeepsEmptyPiecesAndEscapedSeparators) {
  using Pieces = std::vector<std::string>;
  EXPECT_EQ(GalyxBase::splitBySeparator("a,b,c", ','), (Pieces{"a", "b", "c"}));
  EXPECT_EQ(GalyxBase::splitBySeparator("a,,b,", ','), (Pieces{"a", "", "b", ""}));
  EXPECT_EQ(GalyxBase::splitBySeparator("", ','), (Pieces{""}));
  EXPECT_EQ(GalyxBase::splitBySeparator("a\\,b,c", ','), (Pieces{"a\\,b", "c"}));
  EXPECT_EQ(GalyxBase::splitBySeparator("a\\\\,b", ','), (Pieces{"a\\\\", "b"}));
  EXPECT_EQ(GalyxBase::splitBySeparator("a\\", ','), (Pieces{"a\\"}));
}

// Each sample, including one with a NUL byte, must come back unchanged from unescape(escape(text,
// chars)).
TEST(GalyxText, EscapeRoundTripsArbitraryTexts) {
  const std::string samples[] = {"",
                                 "plain",
                                 "a,b",
                                 "back\\slash",
                                 "end\\",
                                 "\\,",
                                 "line\nbreak\ttab\r",
                                 "==;;",
                                 std::string("nul\0x", 5)};
  for (const std::string& text : samples) {
    SCOPED_TRACE(text);
    EXPECT_EQ(GalyxBase::unescape(GalyxBase::escape(text, ",;=")), text);
  }
  // escape puts a backslash before each listed character and before each backslash, and writes a
  // newline as \n. unescape turns an unknown escape such as \q into its plain character and keeps
  // a trailing lone backslash.
  EXPECT_EQ(GalyxBase::escape("a,b\\c\n", ","), "a\\,b\\\\c\\n");
  EXPECT_EQ(GalyxBase::unescape("\\q\\"), "q\\");

  // Fields joined after escaping split back into the same fields.
  std::mt19937 random(3);
  const std::string alphabet = "ab,\\;=\n ";
  for (int round = 0; round < 300; ++round) {
    // Each round builds 1 to 4 fields of 0 to 5 characters, drawn from an alphabet rich in
    // separators, backslashes and newlines.
    std::vector<std::string> fields(1 + random() % 4);
    for (std::string& f : fields) {
      for (unsigned n = random() % 6; n > 0; --n) f += alphabet[random() % alphabet.size()];
    }
    std::string joined;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) joined += ',';
      joined += GalyxBase::escape(fields[i], ",");
    }
    std::vector<std::string> back = GalyxBase::splitBySeparator(joined, ',');
    for (std::string& piece : back) piece = GalyxBase::unescape(piece);
    EXPECT_EQ(back, fields) << joined;
  }
}

// The citation lists authors as surname plus initials, separated by semicolons, then the title,
// journal, volume, the year in parentheses and the page range. A hyphen in given names starts a
// new initial, as a space does.
TEST(GalyxLiterature, CitationListsAuthorsWithInitials) {
  const GalyxBase::Literature reference(
      {GalyxBase::Author("Curie", "Marie Salomea"), GalyxBase::Author("Pauling", "Linus")},
      "On bonds", "J. Chem.", 12, 1931, 101, 110);
  EXPECT_EQ(reference.citation(), "Curie, M. S.; Pauling, L. On bonds. J. Chem. 12 (1931) 101-110");
  EXPECT_EQ(reference.authors().size(), 2u);
  EXPECT_EQ(GalyxBase::Author("van Hoff", "Jacobus-Henricus").citationName(), "van Hoff, J. H.");
}

// getTime reads 0 before start. After stop it no longer advances, so a second read and a second
// stop both give the same value, and streaming the timer writes the time with an " s" unit.
TEST(GalyxTimer, ReadsZeroBeforeStartAndFreezesWhenStopped) {
  GalyxBase::Timer timer;
  EXPECT_EQ(timer.getTime(), 0.0);
  EXPECT_FALSE(timer.isRunning());
  timer.start();
  EXPECT_TRUE(timer.isRunning());
  timer.stop();
  const double frozen = timer.getTime();
  EXPECT_GE(frozen, 0.0);
  EXPECT_EQ(timer.getTime(), frozen);
  timer.stop();
  EXPECT_EQ(timer.getTime(), frozen);
  std::ostringstream text;
  text << timer;
  EXPECT_NE(text.str().find(" s"), std::string::npos);
}

}  // namespace
