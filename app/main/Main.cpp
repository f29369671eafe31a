/*
 * Defines the program's entry point, which creates and runs VimoApplication.
 */
#include "app/VimoApplication.h"

START_JUCE_APPLICATION (vimo::VimoApplication)
