/*
 * Copies the document's colours in one read(), then derives cell and bar colours from that copy
 * without going back to the document.
 */
#include "ui/LiveViewColours.h"

#include "engine/AccessPoints.h"
#include "engine/VimoDocument.h"

#include <cmath>

namespace vimo
{

LiveViewColours LiveViewColours::read()
{
    // The reader stays in scope until the three colours are copied; opacity keeps its default of
    // 1.
    const ScopedDocumentReader document;
    if (! document)
        return {VimoDocument::defaultPositiveColour, VimoDocument::defaultNegativeColour,
                VimoDocument::defaultDisabledColour};
    return {document->getPositiveColour(), document->getNegativeColour(), document->getDisabledColour()};
}

juce::Colour LiveViewColours::forValue (float value, bool active) const noexcept
{
    // NaN and infinity are transparent too, as they give no usable alpha.
    if (value == 0.0f || ! std::isfinite (value))
        return juce::Colours::transparentBlack;
    const auto base = ! active ? disabled : value < 0.0f ? negative : positive;
    // At value -0.5 and opacity 0.5 the negative colour keeps a quarter of its alpha.
    const auto shown = base.withMultipliedAlpha (std::abs (value));
    return opacity < 1.0f ? shown.withMultipliedAlpha (opacity) : shown;
}

juce::Colour LiveViewColours::forBar (bool negativeValue) const noexcept
{
    const auto base = negativeValue ? negative : positive;
    return opacity < 1.0f ? base.withMultipliedAlpha (opacity) : base;
}

} // namespace vimo
