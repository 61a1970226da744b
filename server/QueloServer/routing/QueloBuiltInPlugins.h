#pragma once

// The built-in plug-ins, constructed and registered in one place and in one
// order: named pipe, SketchUp, system input. With the stable sort by priority
// the dispatch order becomes system input (0), named pipe (100), SketchUp
// (100). The application calls registerAll() once at start, before
// QueloServer::startServer(); later calls change nothing.
class QueloBuiltInPlugins {
public:
    static void registerAll();
};
