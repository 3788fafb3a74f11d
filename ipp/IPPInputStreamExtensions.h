// Copying the rest of an input stream into an output stream, as done with the document data
// that follows an IPP response (a PPD returned by CUPS-Get-PPD). Free functions of the input
// stream extension "IPP_NSInputStreamExtensions". Runs on the caller's thread; opens and closes
// nothing.
#pragma once

#include <QtGlobal>

class QIODevice;

namespace pravon::IPP_NSInputStreamExtensions {

// Copies in chunks of at most 4096 bytes; each chunk is written completely (the write repeated
// for the part not accepted). Stops when a read gives 0 or less or a write gives 0 or less.
// A null target copies nothing. Gives the number of bytes written.
qint64 transferContentsTo(QIODevice &input, QIODevice *output);

} // namespace pravon::IPP_NSInputStreamExtensions
