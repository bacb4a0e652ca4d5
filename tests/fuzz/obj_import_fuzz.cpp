// The OBJ importer of korvane-mesh over arbitrary text: it builds a geometry file or names the bad line, and
// what it builds is written out and read back whole, as the game would read it.

#include "FuzzSupport.h"

#include "files/FileReader.h"
#include "files/FileWriter.h"
#include "resources/Mesh.h"
#include "tools/korvane-mesh/ObjImport.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PObjImportOptions options;
    options.rootName = "fuzz";
    PGeometryFile file;
    PTextLineError error;
    if (!ImportObj(std::string(InputText(data, size)), options, file, error))
    {
        Check(error.line >= 1 && !error.message.empty());
        return 0;
    }
    CPFileWriter writer("fuzz");
    WriteGeometryFile(file, writer);
    const std::vector<uint8_t>& bytes = writer.GetBuffer();
    CPFileReader reader = InputReader(bytes.data(), bytes.size());
    PGeometryFile read;
    Check(ParseGeometryFile(reader, read));
    return 0;
}
