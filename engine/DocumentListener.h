#pragma once

#include "engine/GestureConfig.h"
#include "engine/GestureId.h"

#include <map>

namespace vimo
{

class VimoDocument;

using GestureConfigMap = std::map<GestureId, GestureConfig>;

// Observer of the document. Every call comes on the message thread; each does
// nothing unless overridden.
class DocumentListener
{
public:
    virtual ~DocumentListener() {}

    // Added to a document, or moved over to its replacement.
    virtual void documentAttached (VimoDocument*) {}

    // The gestures that may produce output were recomputed; the map is valid
    // only during the call.
    virtual void activeGesturesChanged (VimoDocument*, const GestureConfigMap& /*activeGestures*/) {}

    virtual void documentChanged (VimoDocument*) {}

    // The application is about to drop the document.
    virtual void documentClosing (VimoDocument*) {}
};

} // namespace vimo
