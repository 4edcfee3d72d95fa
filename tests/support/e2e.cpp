/*
 * Builds the object files that the end-to-end tests feed to the program, from one tiny object with
 * its expected tags to sets made large in their names or in their output.
 */
#include "e2e.h"

#include "objwriter.h"

std::string SmallObject(const std::string &file)
{
    using namespace testobj;
    Obj obj;
    obj.nodes = {File(file)};
    obj.syms = {Label("Main", 0, 3, 0), Constant("COUNT", 0, 1)};
    obj.sects = {RomSection("Code", 3)};
    return obj.Bytes();
}

std::string SmallObjectTags(const std::string &file)
{
    // COUNT comes first because the tags are sorted by name and C precedes M.
    return "COUNT\t" + file + "\t1;\"\td\n" + "Main\t" + file + "\t3;\"\tf\n";
}

std::vector<std::string> E2E::PutLongNameObjects(const std::string &prefix) const
{
    std::vector<std::string> names;
    for (int k = 0; k < 8; ++k) {
        testobj::Obj obj;
        obj.nodes = {testobj::File(prefix + ".asm")};
        // The letter depends on k, so no name occurs in two of the objects.
        for (int i = 0; i < 8192; ++i)
            obj.syms.push_back(
                testobj::Constant(std::string(200, static_cast<char>('a' + k)).append(std::to_string(i)), 0, i));
        names.push_back(prefix + std::to_string(k) + ".o");
        Put(names.back(), obj.Bytes());
    }
    return names;
}

void E2E::PutLargeObjects(int objects) const
{
    for (int k = 0; k < objects; ++k) {
        testobj::Obj obj;
        // This path of 208 characters is repeated in every tag line, which brings each object to
        // roughly 15 MB of tags.
        obj.nodes = {testobj::File("src/" + std::string(200, static_cast<char>('a' + k)) + ".asm")};
        for (int i = 0; i < 65536; ++i)
            obj.syms.push_back(testobj::Constant(std::string("Symbol_").append(std::to_string(i)), 0, i));
        Put("big" + std::to_string(k) + ".o", obj.Bytes());
    }
}
