// UTF-16 texts of the program as Qt strings.
#pragma once

#include <QtCore/QString>

#include "platform/wide.h"

namespace vm {

// The units before the terminator; empty for nullptr.
inline QString QStringOf(const WChar* text) {
  return text ? QString::fromUtf16(text, static_cast<qsizetype>(WideLength(text))) : QString();
}

}  // namespace vm
