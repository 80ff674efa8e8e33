/*
 * Sets an environment variable if it is absent, and removes it at End or on destruction only if
 * this object set it.
 */
#include "app/x11_repaints.h"

#include <QByteArray>
#include <QtGlobal>

namespace {
constexpr const char* kNoSharedMemory = "QT_XCB_NO_MITSHM";
}

RepaintsInTheXRequest::RepaintsInTheXRequest() {
  if (!qEnvironmentVariableIsSet(kNoSharedMemory)) set_ = qputenv(kNoSharedMemory, QByteArrayLiteral("1"));
}

RepaintsInTheXRequest::~RepaintsInTheXRequest() {
  End();
}

void RepaintsInTheXRequest::End() {
  if (set_) qunsetenv(kNoSharedMemory);
  set_ = false;
}
