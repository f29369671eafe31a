#pragma once

namespace vimo
{

// What a gesture object needs of one cell of the live view; the view's
// renderer implements it and keeps the value atomically for its render thread.
class GestureCell
{
public:
    virtual ~GestureCell() {}

    // "Gesture Handler" thread; must not block.
    virtual void setValue (int hand, int openness, double value) = 0;
};

} // namespace vimo
