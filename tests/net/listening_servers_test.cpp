// The simulators that listen on TCP, as a host meets them: ventrix-sim --listen and fee-bench
// serve --controller-listen, started as programs, reached through VENTRIX_PORTS, and the
// warning a listener beyond loopback gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/net/mapped_call.h"
#include "tests/support/child_process.h"
#include "tests/support/message_capture.h"

namespace {

using test_support::ChildOptions;
using test_support::ChildProcess;

const std::string kSim = VENTRIX_SIM_PROGRAM;
const std::string kFeeBench = FEE_BENCH_PROGRAM;

// The first counter through a COM port mapped to url, or -1 when the call failed.
long first_counter(const std::string& url) {
    // total_through overwrites this on success and on failure alike.
    long first = -1;
    net_test::total_through(url, &first);
    return first;
}

TEST(ListeningServers, VentrixSimPrintsTheUrlItListensOnAndServesItsModel) {
    for (const char* scheme : {"tcp", "rfc2217"}) {
        // Port 0 leaves the choice of a free port to the system, so the URL to call is known only
        // from the line the program prints.
        ChildProcess sim(
            {kSim, "--listen", std::string(scheme) + "://127.0.0.1:0", "--records", "12"});
        const std::string url = sim.read_line();
        ASSERT_EQ(url.rfind(std::string(scheme) + "://127.0.0.1:", 0), 0U) << url;
        EXPECT_EQ(first_counter(url), 12);
        EXPECT_EQ(first_counter(url), 12) << "a host reconnects for every call";
    }
}

TEST(ListeningServers, FeeBenchServesItsControllerOnTcp) {
    // The process id in the name keeps test programs running at the same time out of each other's
    // directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("net-fee-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        // bench lives in a block of its own, so it is destroyed before remove_all deletes the
        // directory it was given.
        ChildProcess bench({kFeeBench, "--dir", dir.string(), "serve", "--port", "0", "--records",
                            "8", "--controller-listen", "rfc2217://127.0.0.1:0"});
        // The console line comes first and has to be read off before the controller line can be
        // reached.
        ASSERT_EQ(bench.read_line().rfind("fee-bench: console on http://127.0.0.1:", 0), 0U);
        const std::string line = bench.read_line();
        const std::string prefix = "fee-bench: controller on ";
        ASSERT_EQ(line.rfind(prefix + "rfc2217://127.0.0.1:", 0), 0U) << line;
        // Cutting the prefix off leaves the bare rfc2217 URL, which goes into the port map as it
        // stands. The 8 is the --records value given above.
        EXPECT_EQ(first_counter(line.substr(prefix.size())), 8);
    }
    std::filesystem::remove_all(dir);
}

// Any address of this machine other than loopback: 0.0.0.0 binds them all.
TEST(ListeningServers, BeyondLoopbackWarnsThatThereIsNoLogin) {
    ChildOptions options;
    options.pipe_errors = true;
    ChildProcess sim({kSim, "--listen", "tcp://0.0.0.0:0"}, options);
    // Waiting for the URL line before signalling makes sure that SIGTERM does not end the program
    // before it has started to listen.
    ASSERT_EQ(sim.read_line().rfind("tcp://0.0.0.0:", 0), 0U);
    sim.signal(SIGTERM);
    const std::string errors = sim.read_errors();
    EXPECT_NE(errors.find("warning"), std::string::npos) << errors;
    EXPECT_NE(errors.find("no login"), std::string::npos) << errors;
}

TEST(ListeningServers, ABadListenUrlIsAUsageError) {
    // In turn: a scheme that is not supported, an address without a port, and a port above 65535,
    // the highest TCP allows.
    for (const char* url : {"ftp://127.0.0.1:1", "tcp://127.0.0.1", "tcp://127.0.0.1:70000"}) {
        const test_support::ProcessResult r = test_support::run_process({kSim, "--listen", url});
        EXPECT_EQ(r.exit_status, 2) << url;
        EXPECT_NE(r.err.find("bad --listen"), std::string::npos) << r.err;
    }
    // The URL is a good one here, so the usage error comes from giving --pty and --listen
    // together.
    const test_support::ProcessResult both =
        test_support::run_process({kSim, "--pty", "--listen", "tcp://127.0.0.1:0"});
    EXPECT_EQ(both.exit_status, 2);
}

}  // namespace
