/*
 * Builds a table of 128 controller names during static initialisation and hands out single entries
 * by reference. Later assignments in the builder rely on or replace earlier ones, so their order
 * matters.
 */
#include "ui/MidiControllerNames.h"

#include <array>

namespace vimo
{

namespace
{
std::array<juce::String, 128> buildNames()
{
    std::array<juce::String, 128> n;
    // Numbers that get no name below, such as 3, 9 or 102 to 119, keep this text.
    for (auto& name : n)
        name = "Undefined";

    n[0] = "Bank Select";
    n[1] = "Modulation Wheel";
    n[2] = "Breath Controller";
    n[4] = "Foot Controller";
    n[5] = "Portamento Time";
    n[6] = "Data Entry MSB";
    n[7] = "Channel Volume";
    n[8] = "Balance";
    n[10] = "Pan";
    n[11] = "Expression Controller";
    n[12] = "Effect Control 1";
    n[13] = "Effect Control 2";
    for (int i = 16; i <= 19; ++i)
        n[(size_t)i] = "General Purpose Controller " + juce::String (i - 15);

    // Reads the names of 0 to 31, so those must be filled in first: 39 becomes "LSB for 7 (Channel
    // Volume)" and 35 "LSB for 3 (Undefined)".
    for (int i = 32; i <= 63; ++i)
        n[(size_t)i] = "LSB for " + juce::String (i - 32) + " (" + n[(size_t)(i - 32)] + ")";
    // These three replace what the loop has just written, so they must stay after it.
    n[38] = "LSB for 6 (Data Entry)";
    n[44] = "LSB for 12 (Effect control 1)";
    n[45] = "LSB for 13 (Effect control 2)";

    n[64] = "Damper Pedal on/off (Sustain)";
    n[65] = "Portamento On/Off";
    n[66] = "Sostenuto On/Off";
    n[67] = "Soft Pedal On/Off";
    n[68] = "Legato Footswitch";
    n[69] = "Hold 2";
    const char* const sound[] = {
        "Sound Variation", "Timbre/Harmonic Intens.", "Release Time",  "Attack Time", "Brightness", "Decay Time",
        "Vibrato Rate",    "Vibrato Depth",           "Vibrato Delay", "undefined"};
    // The sound array needs ten entries, one for each number from 70 to 79; 74 gives "Sound
    // Controller 5 (Brightness)".
    for (int i = 70; i <= 79; ++i)
        n[(size_t)i] = "Sound Controller " + juce::String (i - 69) + " (" + sound[i - 70] + ")";
    // Continues the count of 16 to 19, so 80 to 83 become numbers 5 to 8.
    for (int i = 80; i <= 83; ++i)
        n[(size_t)i] = "General Purpose Controller " + juce::String (i - 75);
    n[84] = "Portamento Control";
    for (int i = 91; i <= 95; ++i)
        n[(size_t)i] = "Effects " + juce::String (i - 90) + " Depth";
    n[96] = "Data Increment (Data Entry +1)";
    n[97] = "Data Decrement (Data Entry -1)";
    n[98] = "Non-Registered Parameter Number - LSB";
    n[99] = "Non-Registered Parameter Number - MSB";
    n[100] = "Registered Parameter Number - LSB";
    n[101] = "Registered Parameter Number - MSB";
    n[120] = "All Sound Off";
    n[121] = "Reset All Controllers";
    n[122] = "Local Control On/Off";
    n[123] = "All Notes Off";
    n[124] = "Omni Mode Off (+ all notes off)";
    n[125] = "Omni Mode On (+ all notes off)";
    n[126] = "Mono Mode On (+ poly off, + all notes off)";
    n[127] = "Poly Mode On (+ mono off, +all notes off)";
    return n;
}
} // namespace

const std::array<juce::String, 128> midiControllerNames = buildNames();

const juce::String& getMidiControllerName (int controller)
{
    // Static, because the function returns a reference that must outlive the call.
    static const juce::String none;
    return controller >= 0 && controller < 128 ? midiControllerNames[(size_t)controller] : none;
}

} // namespace vimo
