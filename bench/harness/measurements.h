#pragma once
// The harness's measurements, one a subcommand: `qzbench NAME ARGS...` (main.cpp lists them).

#include "harness.h"

int Parse(int argc, char** argv);  // Google Benchmark reads its own flags
int Fill(const Args& args);
int FillPhases(const Args& args);
int FillNaive(const Args& args);
int FillRss(const Args& args);
int FillHttp(const Args& args);
int FillGiant(const Args& args);
int ListFindSort(const Args& args);
int PlayLatency(const Args& args);
int PlayStall(const Args& args);
int PlayFirst(const Args& args);
int PlaybinFirst(const Args& args);
int DecodedEdges(const Args& args);
int FirstUse(const Args& args);
int NetPlay(const Args& args);
int ListPlay(const Args& args);
int PlayCost(const Args& args);
int BarRepaint(const Args& args);
int ScrollPages(const Args& args);

// The QApplication that `fill phases` times the UI thread's events through (fill.cpp).
class QApplication;
QApplication* MakeTimedApplication(int& argc, char** argv);
