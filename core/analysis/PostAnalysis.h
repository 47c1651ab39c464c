#pragma once
// Base of the steps that condense a successful analysis into results of their own. Made by key
// from the post-analysis registry; the analyser keeps one per key and runs the enabled ones.

#include <string>

namespace kiv {

class DatxFileParser;
class DatxFileValidator;
class KivAnalyser;

class PostAnalysis {
public:
    explicit PostAnalysis(std::string key) : key(std::move(key)) {}
    PostAnalysis(const PostAnalysis&) = delete;
    PostAnalysis& operator=(const PostAnalysis&) = delete;
    virtual ~PostAnalysis() = default;

    virtual void run(const DatxFileParser& parser, const DatxFileValidator& validator, const KivAnalyser& analyser) = 0;
    // Forgets the results.
    virtual void reset() = 0;

    std::string key;
    bool enabled = true;
};

}  // namespace kiv
