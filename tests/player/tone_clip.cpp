/*
 * Builds a gst-launch-1.0 command line for a short tone, runs it to its end and turns a failure
 * into text holding the command and its output.
 */
#include "tone_clip.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace {

constexpr int kEncodeLimitMs = 60000;  // a safety limit for a slow machine
constexpr int kBuffersPerSecond = 10;

}  // namespace

QString EncodeTone(const QString& chain, int rate, int channels, int seconds, const QString& file) {
  QStringList arguments{QStringLiteral("-q")};
  // The filled-in text is split at spaces into separate arguments, so `chain` may name several
  // elements. Three seconds at 44100 ask for 30 buffers of 4410 samples.
  arguments += QStringLiteral(
                   "audiotestsrc num-buffers=%1 samplesperbuffer=%2 ! "
                   "audio/x-raw,rate=%3,channels=%4 ! audioconvert ! %5 ! filesink")
                   .arg(seconds * kBuffersPerSecond)
                   .arg(rate / kBuffersPerSecond)
                   .arg(rate)
                   .arg(channels)
                   .arg(chain)
                   .split(QLatin1Char(' '));
  // Added after the split, so that a path with spaces stays one argument.
  arguments.append(QStringLiteral("location=") + file);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("GST_TRACERS"));
  environment.remove(QStringLiteral("GST_DEBUG"));
  QProcess launch;
  launch.setProcessEnvironment(environment);
  launch.setProcessChannelMode(QProcess::MergedChannels);
  launch.start(QStringLiteral(QZ_GST_LAUNCH), arguments);
  // waitForFinished() also fails when the program never started, so that case is reported here
  // too.
  if (!launch.waitForFinished(kEncodeLimitMs) || launch.exitStatus() != QProcess::NormalExit ||
      launch.exitCode() != 0) {
    launch.kill();
    return QStringLiteral("gst-launch-1.0 %1: %2")
        .arg(arguments.join(QLatin1Char(' ')), QString::fromUtf8(launch.readAll()));
  }
  return {};
}
