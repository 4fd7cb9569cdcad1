#pragma once

namespace Dto {

// What a record tells of one of its fields: the JSON name and whether a
// complete record must have a value there.
//
// A record is a struct of std::optional fields (null when empty) with a
// static forEachField(record, visit) that calls visit(Field, member) for every
// field in declaration order, which is also the order of the JSON text.
struct Field
{
    const char* name;
    bool required;
};

} // namespace Dto
