/*
 * Numbers the commands, so that the command table and the pages refer to them by the same
 * constants.
 */
#pragma once

namespace vimo
{

// The high 16 bits group the commands: 1 application, 2 file and windows,
// 3 editing, 4 view, 5 help.
namespace CommandIDs
{
// Saved key mappings name a command by this number, so changing one detaches the shortcut a user
// stored for it. showOscPaths, for example, is group 2, entry 6.
enum
{
    about = 0x10001,
    preferences = 0x10002,

    newDocument = 0x20001,
    openDocument = 0x20002,
    saveDocument = 0x20003,
    saveDocumentAs = 0x20004,
    showDocumentSettings = 0x20005,
    showOscPaths = 0x20006,
    exitApplication = 0x20007,

    undo = 0x30001,
    redo = 0x30002,

    showWindow = 0x40001,
    useCompactConfiguration = 0x40002,
    showGesturesLegend = 0x40003,
    showConfigurationPanel = 0x40004,
    showConfigurationLegend = 0x40005,
    showGridLines = 0x40006,
    showDataInput = 0x40007,
    showDataOutput = 0x40008,
    showBackgroundHands = 0x40009,

    showHelp = 0x50001,
    showQuickStart = 0x50002,
    showReleaseNotes = 0x50003,
    openTutorials = 0x50004,
    visitWebsite = 0x50005,
    reportIssue = 0x50006
};
} // namespace CommandIDs

} // namespace vimo
