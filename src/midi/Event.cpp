/*
 * Gives the abstract event base its one out-of-line destructor definition.
 */
#include "midi/Event.h"

Event::~Event() = default;
