#pragma once
// EntityHandlerTable: which converter handles which classname, under which
// options. The driver takes, for each entity, the first row in table order
// whose classname matches and whose options are all on, so the order of the
// rows is part of the behaviour: the animated converters of the brush classes
// come before the static submodel rows that serve them when animation is off.

#include "entities/EntityDriver.h"

#include <span>

namespace brushlight {

// The rows in table order.
std::span<const HandlerRow> entityHandlerTable();

} // namespace brushlight
