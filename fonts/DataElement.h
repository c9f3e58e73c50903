// The values of the font descriptor language: a single token (kept as
// written, quotes included) or a parenthesised list of values.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Kesto {

/// A value of the font descriptor language: a single token (kept as
/// written, quotes included) or a parenthesised list of values.
class DataElement {
public:
    /// A list or a single token, as `list` says.
    explicit DataElement(bool list) : isList(list) {}
    virtual ~DataElement() = default;
    DataElement(const DataElement&) = delete;
    DataElement& operator=(const DataElement&) = delete;
    /// A deep copy owned by the caller.
    virtual DataElement* Duplicate() const = 0;

    /// A ListDataElement, else a SingleDataElement.
    bool isList;
};

/// A single token, kept as written (quotes included).
class SingleDataElement : public DataElement {
public:
    /// The token `text`.
    explicit SingleDataElement(std::string text = {}) : DataElement(false), value(std::move(text)) {}
    DataElement* Duplicate() const override { return new SingleDataElement(value); }

    /// The token as written.
    std::string value;
};

/// A parenthesised list of values.
class ListDataElement : public DataElement {
public:
    ListDataElement() : DataElement(true) {}
    DataElement* Duplicate() const override {
        auto* copy = new ListDataElement();
        for (const auto& child : children) copy->children.emplace_back(child->Duplicate());
        return copy;
    }

    /// The values, in order; owned.
    std::vector<std::unique_ptr<DataElement>> children;
};

}  // namespace Kesto
