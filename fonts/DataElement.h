// The values of the font descriptor language: a single token (kept as
// written, quotes included) or a parenthesised list of values.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Kesto {

class DataElement {
public:
    explicit DataElement(bool list) : isList(list) {}
    virtual ~DataElement() = default;
    DataElement(const DataElement&) = delete;
    DataElement& operator=(const DataElement&) = delete;
    /// A deep copy owned by the caller.
    virtual DataElement* Duplicate() const = 0;

    bool isList;
};

class SingleDataElement : public DataElement {
public:
    explicit SingleDataElement(std::string text = {}) : DataElement(false), value(std::move(text)) {}
    DataElement* Duplicate() const override { return new SingleDataElement(value); }

    std::string value;
};

class ListDataElement : public DataElement {
public:
    ListDataElement() : DataElement(true) {}
    DataElement* Duplicate() const override {
        auto* copy = new ListDataElement();
        for (const auto& child : children) copy->children.emplace_back(child->Duplicate());
        return copy;
    }

    std::vector<std::unique_ptr<DataElement>> children;
};

}  // namespace Kesto
