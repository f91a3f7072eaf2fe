/*
 * Checks both ways a result can end, for results that carry a value and for outcomes that carry
 * none. A failure made by `fail` converts into either type, and its kind and reason must come out
 * unchanged.
 */
#include "base/result.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using duskpine::fail;
using duskpine::FailureKind;
using duskpine::Outcome;
using duskpine::Result;

Result<int> number_or(bool ok, duskpine::Failure failure) {
    if (ok)
        return 7;
    return failure;
}

TEST(Result, AFailureCarriesItsKindAndItsReason) {
    const Result<int> damaged = number_or(false, fail(FailureKind::malformed, "not JSON"));
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.kind(), FailureKind::malformed);
    EXPECT_EQ(damaged.error(), "not JSON");
    // The fallback 3 comes back, not the 7 that `number_or` gives on success.
    EXPECT_EQ(damaged.value_or(3), 3);

    const Outcome unwritten = fail(FailureKind::write_failed, "Permission denied");
    ASSERT_FALSE(unwritten);
    EXPECT_EQ(unwritten.kind(), FailureKind::write_failed);
    EXPECT_EQ(unwritten.error(), "Permission denied");
}

TEST(Result, AFailureWithoutAKindIsAGeneralOne) {
    const Result<std::string> refused = fail("no web browser took the URI");
    EXPECT_EQ(refused.kind(), FailureKind::general);
    EXPECT_EQ(refused.error(), "no web browser took the URI");
    const Outcome outcome = fail("exited with status 3");
    EXPECT_EQ(outcome.kind(), FailureKind::general);

    // The failure is built even though `ok` is true and is then dropped, so `error()` must stay
    // empty.
    const Result<int> fine = number_or(true, fail(FailureKind::not_found, "missing"));
    ASSERT_TRUE(fine);
    EXPECT_EQ(*fine, 7);
    EXPECT_TRUE(fine.error().empty());
    EXPECT_TRUE(Outcome::success());
}

} // namespace
