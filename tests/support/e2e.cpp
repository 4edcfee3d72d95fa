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
    return "COUNT\t" + file + "\t1;\"\td\n" + "Main\t" + file + "\t3;\"\tf\n";
}
