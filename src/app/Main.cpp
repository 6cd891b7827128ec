#include "app/OmbrelApplication.h"

START_JUCE_APPLICATION (ombrel::OmbrelApplication)
