// What a message stream tells the party reading it: opened, bytes to read, the end, an error.
// Called on the run loops the stream is scheduled in (IPPMessageStream::scheduleInRunLoop).
#pragma once

namespace pravon {

class IPPMessageStream;

class IPPMessageStreamDelegate {
public:
    enum class Event {
        OpenCompleted,     // the stream (and its data stream) is open
        HasBytesAvailable, // a read now gives bytes
        ErrorOccurred,     // the data stream failed; see streamError()
        EndEncountered,    // every byte has been read
    };
    virtual ~IPPMessageStreamDelegate() = default;
    virtual void streamHandleEvent(IPPMessageStream &stream, Event event) = 0;
};

} // namespace pravon
