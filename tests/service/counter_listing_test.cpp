/*
 * Runs ListCounterPaths against a fixture machine and checks the text on both output streams and
 * the exit code. Each test loads the fixture, passes its source to List and examines what List
 * captured. The cases are one named object, the empty name that selects the whole catalogue, and a
 * name the machine lacks.
 */
#include "service/counter_listing.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "tests/engine/perfdata/fixture_machine.h"

namespace vantrel::service {
namespace {

using perf::testing::FixtureMachine;

// What one listing writes to standard output and standard error, and its exit code.
struct Listing {
    int code = -1;
    std::string out, err;
};

// Captures both streams in memory. They must be closed before the buffers are read, because
// open_memstream guarantees the pointer and size only after a flush or a close. The buffers then
// belong to this function, which frees them once they are copied.
Listing List(perf::CounterSource& source, const std::string& object) {
    char* outText = nullptr;
    char* errText = nullptr;
    std::size_t outSize = 0, errSize = 0;
    FILE* out = open_memstream(&outText, &outSize);
    FILE* err = open_memstream(&errText, &errSize);
    Listing listing;
    listing.code = ListCounterPaths(source, object, out, err);
    std::fclose(out);
    std::fclose(err);
    listing.out.assign(outText, outSize);
    listing.err.assign(errText, errSize);
    std::free(outText);
    std::free(errText);
    return listing;
}

TEST(CounterListing, SpellsOutEveryInstanceOfAnObject) {
    FixtureMachine machine("laptop");
    machine.Load("t0");
    // Asked for in lower case while the expected paths say Power Supply: the lookup ignores case
    // and the listing prints the catalogue's spelling.
    const Listing listing = List(*machine.source, "power supply");
    EXPECT_EQ(listing.code, 0);
    EXPECT_EQ(listing.err, "");
    std::string expected;
    // Lines are grouped by instance, so 3 supplies with 6 counters each give 18 lines; AC gets the
    // battery counters as well.
    for (const char* supply : {"AC", "BAT0", "BAT1"}) {
        const std::string prefix = std::string("\\Power Supply(") + supply + ")\\";
        expected += prefix + "% Charge\tHow full the battery is; batteries only.\n";
        expected +=
            prefix + "Charge Rate Watts\tPower flowing into the battery while it charges; 0 otherwise.\n";
        expected +=
            prefix + "Discharge Rate Watts\tPower the battery gives while it discharges; 0 otherwise.\n";
        expected +=
            prefix +
            "Minutes To Empty\tTime left on the battery at the present rate; only while it discharges.\n";
        expected +=
            prefix +
            "Minutes To Full\tTime until the battery is charged at the present rate; 0 once it is full.\n";
        expected +=
            prefix +
            "On AC Power\t1 while the machine runs on mains power, 0 on battery: an adapter's own state, "
            "or for a battery whether it is discharging.\n";
    }
    EXPECT_EQ(listing.out, expected);
}

TEST(CounterListing, ListsEveryObjectTheMachineOffersAndNoOther) {
    FixtureMachine machine("laptop");
    machine.Load("t0");
    const Listing listing = List(*machine.source, "");
    EXPECT_EQ(listing.code, 0);
    for (const char* line : {"\\Sensor(nvme#3/Composite)\\Critical Temperature\t",
                             "\\Control Group(user.slice/user-1000.slice/session-2.scope)\\Tasks\t",
                             "\\File Handles\\% In Use\t", "\\TCP\\Active Opens/sec\t"}) {
        // The newline in front ties the match to the start of a line, and the tab that ends each
        // pattern ties it to the whole counter name.
        EXPECT_NE(listing.out.find(std::string("\n") + line), std::string::npos) << line;
    }
    // This laptop's kernel has no pressure information.
    EXPECT_EQ(listing.out.find("\\Pressure"), std::string::npos);
}

TEST(CounterListing, UnknownObjectIsAnErrorThatNamesIt) {
    FixtureMachine machine("laptop");
    machine.Load("t0");
    const Listing listing = List(*machine.source, "Pressure");
    // A failure shows in the exit code and on standard error alone; standard output stays empty.
    EXPECT_EQ(listing.code, 1);
    EXPECT_EQ(listing.out, "");
    EXPECT_EQ(listing.err,
              "kestovar: this machine has no object \"Pressure\"; \"kestovar -list\" shows them all\n");
}

}  // namespace
}  // namespace vantrel::service
