// A time limit on each test of the unit-test programs: a fault that makes a
// test loop forever (a kernel writing past a local array can overwrite its
// own loop counters) fails that test, named, instead of hanging the run.
// Linked into the programs; it arms itself before their main runs. POSIX
// only: the Windows plug-in is tested through its own stand-in programs.
#include <gtest/gtest.h>

#if defined(__unix__) || defined(__APPLE__)
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

char verdict[600];  // what the signal handler says: the test under way

extern "C" void rondel_test_overran(int)
{
    (void)!write(2, verdict, std::strlen(verdict));
    _exit(1);
}

class Watchdog : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& test) override
    {
        std::snprintf(verdict, sizeof verdict, "\nFAILED: %s.%s still running after its time limit of %d s\n",
                      test.test_suite_name(), test.name(), RONDEL_TEST_LIMIT);
        std::signal(SIGALRM, rondel_test_overran);
        alarm(RONDEL_TEST_LIMIT);
    }
    void OnTestEnd(const testing::TestInfo&) override { alarm(0); }
};

const bool armed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new Watchdog);
    return true;
}();

}  // namespace
#endif
