/*
 * Checks error values through their public calls. The empty value is no error. Identity is kept
 * through two levels of Errorf's %w but not through %v. A kind is seen through wrapping while the
 * message stays the inner one's. Join leaves out an empty value.
 */
#include "common/error.h"

#include <gtest/gtest.h>

#include "common/format.h"

namespace common {
namespace {

TEST(Error, EmptyValueIsNoError) {
  Error e;
  EXPECT_FALSE(e);
  EXPECT_TRUE(e.ok());
  EXPECT_EQ(e.Message(), "");
}

TEST(Error, IdentitySurvivesAnyDepthOfWrapping) {
  const Error sentinel = Error::New("violation");
  const Error other = Error::New("violation");
  Error wrapped = Errorf("outer: %w", Errorf("middle: %w", sentinel));
  EXPECT_EQ(wrapped.Message(), "outer: middle: violation");
  EXPECT_TRUE(wrapped.Is(sentinel));
  EXPECT_FALSE(wrapped.Is(other)) << "same text, different identity";
  EXPECT_FALSE(Errorf("flat: %v", sentinel).Is(sentinel)) << "%v keeps only the text";
}

TEST(Error, KindIsRecognisedThroughWrappingAndKeepsMessage) {
  static const char kKind = 0;
  Error inner = Error::New("bad flag syntax: ---x");
  Error kinded = Error::OfKind(&kKind, inner);
  EXPECT_EQ(kinded.Message(), "bad flag syntax: ---x");
  EXPECT_TRUE(kinded.HasKind(&kKind));
  EXPECT_TRUE(kinded.Is(inner));
  EXPECT_TRUE(Errorf("ctx: %w", kinded).HasKind(&kKind));
  EXPECT_FALSE(inner.HasKind(&kKind));
}

TEST(Error, JoinSeparatesMessagesByLineFeedsAndKeepsEachInner) {
  Error a = Error::New("first"), b = Error::New("second");
  // The empty Error in the middle adds neither a message nor a blank line: the two messages give
  // one line feed.
  Error joined = Error::Join({a, Error(), b});
  EXPECT_EQ(joined.Message(), "first\nsecond");
  EXPECT_TRUE(joined.Is(a));
  EXPECT_TRUE(joined.Is(b));
  EXPECT_FALSE(Error::Join({}));
}

}  // namespace
}  // namespace common
