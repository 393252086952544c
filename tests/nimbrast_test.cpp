#include "child.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string nimbrast = PROGRAM;

TEST(Nimbrast, AnswersZeroWhateverItReads) {
    const std::string inputs[] = {
        "1 2 3 4\n",
        "1\n2\n\n3\n4\n",
        "1\t\t2   3 \t 4\n",
        "1 2 3 4 5 6 7\n",
        "-1 +2 007 -0\n",
        "1 2 3 4",  // no line end after the fourth
        "",
        "  \n\t \n",
        "1 2",
        "x 2 3 4",
        "1 x 3 4",
        "1 2 x 4",
        "1 2 3 x",
        "- 2 3 4",
        "1 2 3 +",
        "2147483648 1 2 3",
        "1 -2147483649 2 3",
        "1 2 99999999999999999999 3",
        "1 2 3 2147483648",
        "1.5 2 3 4",
    };
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        const Outcome got = run(nimbrast, input);
        EXPECT_FALSE(got.timed_out);
        EXPECT_EQ(got.exit_code, 0);
        EXPECT_EQ(got.out, "0\n");
        EXPECT_EQ(got.err, "");
    }
}

// Nothing shows before the fourth integer is known to be complete; then the answer shows at
// once, with the input still open.
TEST(Nimbrast, AnswersAsSoonAsTheFourthIntegerEnds) {
    for (const std::string end : {" ", "\n", " 5"}) {
        SCOPED_TRACE(end);
        Child child({nimbrast});
        child.send("1 2\n3 4");
        EXPECT_EQ(child.out_after(300ms), "");
        child.send(end);
        EXPECT_EQ(child.out_after(10s, 2), "0\n");
        const Outcome got = child.finish(10s);
        EXPECT_FALSE(got.timed_out);
        EXPECT_EQ(got.exit_code, 0);
        EXPECT_EQ(got.out, "0\n");
    }
}

// Once a read fails, the later ones take nothing: the answer comes without waiting for input.
TEST(Nimbrast, AnswersAtOnceAfterAFailedRead) {
    for (const std::string input : {"x", "1 2 -x", "99999999999 "}) {
        SCOPED_TRACE(input);
        Child child({nimbrast});
        child.send(input);
        const Outcome got = child.finish(10s);
        EXPECT_FALSE(got.timed_out);
        EXPECT_EQ(got.exit_code, 0);
        EXPECT_EQ(got.out, "0\n");
    }
}

TEST(Nimbrast, ReportsAnAnswerThatCannotBeWritten) {
    const Outcome got = run_redirected(nimbrast, ">/dev/full", "1 2 3 4\n");
    EXPECT_EQ(got.exit_code, 1);
    EXPECT_EQ(got.err, "nimbrast: cannot write to standard output\n");
}

}  // namespace
