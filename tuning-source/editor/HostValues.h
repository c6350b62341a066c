// Values that reach the editor from outside its tag dispatch (host and engine
// parameter values, tag values echoed to every control) put on the tuning
// source's own views: table rows, list cells, the scale info box, second
// tags. One routing table by tag range; every other tag goes to the
// framework's display. GUI thread, from the value-cache flush of the idle work.
#pragma once

namespace zirade {

class PlugEd;

class HostValues {
public:
    explicit HostValues(PlugEd& editor) : ed_(editor) {}

    // The editor's showParameterValue.
    void show(int tag, float value);

    // The switch position a macro parameter's value selects, or -1 when it
    // lies outside the 128 positions an entry holds.
    static int switchPosition(double plainValue);
    // How often opening the setup page saved the list states.
    int listStateSaves() const { return listStateSaves_; }

private:
    void framework(int tag, float value);
    void nothing(int, float) {}
    void sendDump(int tag, float value);
    void macroValue(int tag, float value);
    void setupPage(int tag, float value);
    void refFreq(int tag, float value);
    void stepListAmount(int tag, float value);
    void discreteValue(int tag, float value);
    void refFreqRange(int tag, float value);
    void direct(int tag, float value);
    void primeCell(int tag, float value);
    void stepRatio(int tag, float value);

    PlugEd& ed_;
    int listStateSaves_ = 0;

    struct Route {
        int first, last; // inclusive
        void (HostValues::*handle)(int, float);
    };
    static const Route kRoutes[];
};

} // namespace zirade
