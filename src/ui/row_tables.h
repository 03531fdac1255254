// Table-driven row building shared by the parameter pages: one {label, field, range, step} entry
// per knob instead of a call per row.
#pragma once

#include "ui/controls.h"

#include <span>

template <typename Object> struct KnobRow {
    const char* label;
    float Object::*field;
    float low;
    float high;
    float step;
};

template <typename Object>
void addKnobs(std::vector<Control>& rows, Object& object, std::span<const KnobRow<Object>> table) {
    for (const KnobRow<Object>& entry : table)
        rows.push_back(knob(entry.label, object.*entry.field, entry.low, entry.high, entry.step));
}
