// A step of the circle graph: the line's step marker plus its point on the
// circle, its label's centre and text. Serves the reference scale too.
// Owned by the graph's marker lists; read and written under their mutex.
#pragma once

#include <memory>
#include <string>

#include "tuning-source/views/CircleGeometry.h"
#include "tuning-source/views/TuningLine.h"

namespace zirade {

struct CircleStepMarker : TuningLine::StepMarker {
    circle::Point handle;
    circle::Point labelPoint;
    std::string label;

    // A copy starts with no label: the rebuild places and writes it again.
    std::unique_ptr<TuningLine::StepMarker> clone() const override {
        auto copy = std::make_unique<CircleStepMarker>(*this);
        copy->labelPoint = {};
        copy->label.clear();
        return copy;
    }
};

} // namespace zirade
