// The bench's one harness: every measurement of the program, each a subcommand, run in the
// program's own start (app/program_start.h) unless it measures a floor, which starts bare Qt.
// Start-up alone is measured by executables of its own (startup.cpp).
//
//   qzbench NAME ARGS...   see the table below; bench/README.md says how each figure is taken

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/program_start.h"
#include "measurements.h"
#include "support/proxy_variables.h"

namespace {

enum class Start {
  Program,  // the application set up as main() sets it up
  Timed,    // the same, its events timed for `fill-phases`
  BareQt,   // a floor: Qt as any program starts it
  NoQt,     // no application at all
};

struct Measurement {
  const char* name;
  int (*run)(const Args& args);
  Start start;
  bool offscreen;  // false: on the display the environment names (an Xvfb of the driver's)
  const char* usage;
};

constexpr Measurement kMeasurements[] = {
    {"fill", Fill, Start::Program, true, "[runs]"},
    {"fill-phases", FillPhases, Start::Timed, true, "[runs]"},
    {"fill-naive", FillNaive, Start::BareQt, true, ""},
    {"fill-rss", FillRss, Start::Program, true, ""},
    {"fill-http", FillHttp, Start::Program, true, "PORT"},
    {"fill-giant", FillGiant, Start::Program, true, "[runs]"},
    {"list", ListFindSort, Start::Program, true, "[runs]"},
    {"play-latency", PlayLatency, Start::Program, true, "BASE [rounds]"},
    {"play-stall", PlayStall, Start::Program, true, "BASE [rounds]"},
    {"play-first", PlayFirst, Start::Program, true, "BASE"},
    {"playbin-first", PlaybinFirst, Start::BareQt, true, "BASE"},
    {"edges", DecodedEdges, Start::NoQt, true, "FILE QUIET"},
    {"first-use", FirstUse, Start::Program, true,
     "play BASE [later] | extract [later], either with --marks"},
    {"net-play", NetPlay, Start::Program, true,
     "for SECONDS URL | to-end LIMIT_S URL | starts URL... | skip ROUNDS PREFIX"},
    {"list-play", ListPlay, Start::Program, true, "[--mpris] LIMIT_S URL..."},
    {"play-cost", PlayCost, Start::Program, false, "URL shown|hidden"},
    {"bar", BarRepaint, Start::Program, false, "STEPS"},
    {"scroll", ScrollPages, Start::Program, false, ""},
};

int Usage() {
  std::fprintf(stderr, "usage: qzbench parse [benchmark flags]\n");
  for (const Measurement& measurement : kMeasurements) {
    std::fprintf(stderr, "       qzbench %s %s\n", measurement.name, measurement.usage);
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  if (std::strcmp(argv[1], "parse") == 0) {
    argv[1] = argv[0];
    return Parse(argc - 1, argv + 1);
  }
  const Measurement* measurement = nullptr;
  for (const Measurement& candidate : kMeasurements) {
    if (std::strcmp(argv[1], candidate.name) == 0) measurement = &candidate;
  }
  if (measurement == nullptr) return Usage();
  const Args args(argv + 2, argv + argc);
  if (measurement->start == Start::NoQt) return measurement->run(args);

  if (measurement->offscreen) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Loopback only: a proxy of the environment would carry the bench's addresses elsewhere; the
  // fetch of `first-use extract` goes to the emulator through the proxy the driver names.
  if (std::strcmp(measurement->name, "first-use") != 0) UnsetProxyVariables();
  int qt_argc = 1;
  std::unique_ptr<QApplication> application(measurement->start == Start::Timed
                                                ? MakeTimedApplication(qt_argc, argv)
                                                : new QApplication(qt_argc, argv));
  if (measurement->start != Start::BareQt) PrepareApplication(*application);
  const int status = measurement->run(args);
  if (status == 1) std::fprintf(stderr, "qzbench %s failed\n", measurement->name);
  if (status == 2) {
    std::fprintf(stderr, "usage: qzbench %s %s\n", measurement->name, measurement->usage);
  }
  // As the program ends: workers may still be blocked in a fetch.
  std::fflush(stdout);
  std::quick_exit(status);
}
