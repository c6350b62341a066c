// The step slots of a scale definition: a vector of ScaleStep that also knows
// from which slot on every slot is still spare (1/1, no name, white). Writing
// access (the non-const accessors) moves that mark up, so that a reset to
// all-spare and a copy between two lists touch only the slots that may
// differ. A reference, pointer or iterator taken for writing must not be
// kept across makeAllSpare(). Plain value type: no lock; the owner locks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zirade {

struct ScaleStep {
    double num = 1.0;
    double den = 1.0;
    std::string name;
    int32_t col = 0xffffff;

    ScaleStep() = default;
    ScaleStep(double n, double d) : num(n), den(d) {}
    double value() const { return num / den; }
    bool isSpare() const { return num == 1.0 && den == 1.0 && col == 0xffffff && name.empty(); }
};

class ScaleStepList {
    using Vector = std::vector<ScaleStep>;

public:
    using value_type = ScaleStep;
    using size_type = Vector::size_type;
    using difference_type = Vector::difference_type;
    using reference = ScaleStep&;
    using const_reference = const ScaleStep&;
    using iterator = Vector::iterator;
    using const_iterator = Vector::const_iterator;

    ScaleStepList() = default;
    explicit ScaleStepList(size_type n) : v_(n) {}
    ScaleStepList(const ScaleStepList&) = default;
    ScaleStepList(ScaleStepList&&) noexcept = default;
    ScaleStepList& operator=(ScaleStepList&&) noexcept = default;

    // Lists of one size copy only the slots below both spare marks; the
    // slots above are spare in both already.
    ScaleStepList& operator=(const ScaleStepList& other) {
        if (this == &other)
            return *this;
        if (v_.size() != other.v_.size()) {
            v_ = other.v_;
        } else {
            const size_type n = std::min(v_.size(), std::max(spareFrom_, other.spareFrom_));
            std::copy(other.v_.begin(), other.v_.begin() + static_cast<difference_type>(n), v_.begin());
        }
        spareFrom_ = other.spareFrom_;
        return *this;
    }

    size_type size() const { return v_.size(); }
    bool empty() const { return v_.empty(); }
    size_type capacity() const { return v_.capacity(); }
    void reserve(size_type n) { v_.reserve(n); }

    const ScaleStep& operator[](size_type i) const { return v_[i]; }
    ScaleStep& operator[](size_type i) {
        mark(i + 1);
        return v_[i];
    }
    const ScaleStep& at(size_type i) const { return v_.at(i); }
    ScaleStep& at(size_type i) {
        ScaleStep& s = v_.at(i);
        mark(i + 1);
        return s;
    }
    const ScaleStep& front() const { return v_.front(); }
    ScaleStep& front() { return (*this)[0]; }
    const ScaleStep& back() const { return v_.back(); }
    ScaleStep& back() { return (*this)[v_.size() - 1]; }

    const_iterator begin() const { return v_.begin(); }
    const_iterator end() const { return v_.end(); }
    const_iterator cbegin() const { return v_.cbegin(); }
    const_iterator cend() const { return v_.cend(); }
    iterator begin() {
        markAll();
        return v_.begin();
    }
    iterator end() {
        markAll();
        return v_.end();
    }
    const ScaleStep* data() const { return v_.data(); }
    ScaleStep* data() {
        markAll();
        return v_.data();
    }

    void clear() {
        v_.clear();
        spareFrom_ = 0;
    }
    // Slots added by growing are spare.
    void resize(size_type n) {
        v_.resize(n);
        spareFrom_ = std::min(spareFrom_, n);
    }
    void assign(size_type n, const ScaleStep& s) {
        v_.assign(n, s);
        spareFrom_ = s.isSpare() ? 0 : n;
    }
    void push_back(const ScaleStep& s) {
        v_.push_back(s);
        if (!s.isSpare())
            spareFrom_ = v_.size();
    }
    void push_back(ScaleStep&& s) {
        const bool spare = s.isSpare();
        v_.push_back(std::move(s));
        if (!spare)
            spareFrom_ = v_.size();
    }
    template <typename... Args>
    ScaleStep& emplace_back(Args&&... args) {
        v_.emplace_back(std::forward<Args>(args)...);
        return back();
    }
    iterator erase(const_iterator pos) {
        iterator it = v_.erase(pos);
        markAll();
        return it;
    }
    iterator erase(const_iterator first, const_iterator last) {
        iterator it = v_.erase(first, last);
        markAll();
        return it;
    }
    iterator insert(const_iterator pos, const ScaleStep& s) {
        iterator it = v_.insert(pos, s);
        markAll();
        return it;
    }

    // Every slot spare; only slots below the mark are looked at.
    void makeAllSpare() {
        for (size_type i = 0; i < spareFrom_ && i < v_.size(); ++i) {
            ScaleStep& s = v_[i];
            if (!s.isSpare()) {
                s.num = 1.0;
                s.den = 1.0;
                s.name.clear();
                s.col = 0xffffff;
            }
        }
        spareFrom_ = 0;
    }
    // Slots from here on are spare.
    size_type spareFrom() const { return spareFrom_; }

private:
    void mark(size_type end) { spareFrom_ = std::max(spareFrom_, std::min(end, v_.size())); }
    void markAll() { spareFrom_ = v_.size(); }

    Vector v_;
    size_type spareFrom_ = 0;
};

} // namespace zirade
