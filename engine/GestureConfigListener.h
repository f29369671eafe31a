#pragma once

namespace vimo
{

class GestureConfig;

// How editors submit a new configuration of the gesture the record names.
class GestureConfigListener
{
public:
    virtual ~GestureConfigListener() {}
    virtual void gestureConfigChanged (const GestureConfig& config) = 0;
};

} // namespace vimo
