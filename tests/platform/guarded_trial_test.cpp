/*
 * Checks that a guarded call returns the trial's own answer, turns an illegal instruction into
 * false, and afterwards leaves the process's signal handling as it was.
 */
#include "platform/guarded_trial.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

bool answersTrue()
{
    return true;
}

bool answersFalse()
{
    return false;
}

bool executesIllegalInstruction()
{
#if defined(__i386__) || defined(__x86_64__)
    __asm__ __volatile__("ud2");
#endif
    // Returns true so that a false answer can only come from the guard catching the fault.
    return true;
}

TEST(GuardedTrial, PassesTheTrialsAnswerThrough)
{
    EXPECT_TRUE(platform::runGuarded(answersTrue));
    EXPECT_FALSE(platform::runGuarded(answersFalse));
}

#if defined(__i386__) || defined(__x86_64__)
TEST(GuardedTrial, IllegalInstructionAnswersFalseAndLeavesTheGuardUsable)
{
    EXPECT_FALSE(platform::runGuarded(executesIllegalInstruction));
    // A second fault shows that the guard works again after it has already caught one.
    EXPECT_FALSE(platform::runGuarded(executesIllegalInstruction));
    EXPECT_TRUE(platform::runGuarded(answersTrue));
}

TEST(GuardedTrial, CpuidLeafZeroNamesTheHighestLeaf)
{
    // Every processor of the 64-bit and 32-bit targets has leaf 1.
    EXPECT_GE(platform::cpuid(0).eax, 1u);
}
#endif

#ifndef _WIN32
void markerHandler(int) {}

TEST(GuardedTrial, RestoresThePreviousSignalHandlers)
{
    struct sigaction marker = {}, original = {}, after = {};
    marker.sa_handler = markerHandler;
    sigemptyset(&marker.sa_mask);
    ASSERT_EQ(sigaction(SIGILL, &marker, &original), 0);
    platform::runGuarded(executesIllegalInstruction);
    // Puts the original handler back and, in the same call, reads into after the one that
    // runGuarded left installed.
    ASSERT_EQ(sigaction(SIGILL, &original, &after), 0);
    EXPECT_EQ(after.sa_handler, &markerHandler);
}
#endif

} // namespace
