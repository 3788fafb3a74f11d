// Lets a call that hands control to a delegate notice that the delegate destroyed the object
// meanwhile. The object keeps a slot (bool *, null when no call watches); each watching call
// puts a watch on its stack, and the object's destructor raises the flag of the innermost one:
//   ~Parser() { if (destroyed_) *destroyed_ = true; }
//   DestructionWatch watch(destroyed_); delegate_->...; if (watch.destroyed()) return;
// A watch that sees the destruction passes it on to the watch around it. Single-threaded.
#pragma once

namespace pravon {

class VKDestructionWatch {
public:
    explicit VKDestructionWatch(bool *&slot) : slot_(slot), outer_(slot) { slot_ = &destroyed_; }
    ~VKDestructionWatch() {
        if (!destroyed_)
            slot_ = outer_;
        else if (outer_)
            *outer_ = true;
    }
    VKDestructionWatch(const VKDestructionWatch &) = delete;
    VKDestructionWatch &operator=(const VKDestructionWatch &) = delete;
    bool destroyed() const { return destroyed_; }

private:
    bool *&slot_;
    bool *outer_;
    bool destroyed_ = false;
};

} // namespace pravon
