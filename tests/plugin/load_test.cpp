// Loading the built libdravin the way the host does (dlopen, entry named
// after the file), in a separate host process so that the library's state
// there is untouched by this test binary.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdio>
#include <string>

namespace {

struct ProbeRun {
  std::string output;
  int status;
};

ProbeRun runProbe(const std::string& library) {
  const std::string command = std::string("'") + PLUGIN_HOST_PROBE + "' '" + library + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ProbeRun run{"", -1};
  if (pipe == nullptr) return run;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(LoadLibrary, HostLoadsTheBuiltLibraryAndUsesItsCalculators) {
  const ProbeRun run = runProbe(DRAVIN_LIBRARY_FILE);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output,
            "registered: CalcDravin2d CalcDravin3d CalcSurface CalcExtentXYZ CalcExtentXY\n"
            "again:\n"
            "atoms: 12\n"
            "width: 11\n");
}

TEST(LoadLibrary, MissingLibraryIsReportedByTheHost) {
  const std::string missing = std::string(DRAVIN_LIBRARY_FILE) + ".missing";
  const ProbeRun run = runProbe(missing);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output.rfind("error: Cannot load plug-in " + missing + ": ", 0), 0u) << run.output;
}

}  // namespace
