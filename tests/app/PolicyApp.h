// An application for the acceleration policy's tests: a small window, no
// second-copy check or sound, a settings key of the test's own, automatic
// enabling asked for, and every box and question noted instead of shown.
#pragma once

#include "app/KestoAppBase.h"
#include "platform/Desktop.h"

#include <string>
#include <vector>

namespace Kesto {

class PolicyApp : public KestoAppBase {
public:
    explicit PolicyApp(const std::string& key) {
        width = 320;
        height = 240;
        singleInstance = false;
        noSound = true;
        registryKey = key;
        acceleration.enable3DByDefault = true;
        acceleration.answerQuestion = [this](const std::string& text, const std::string& caption) {
            questions.push_back(caption + "|" + text);
            return answer;
        };
    }
    bool KeepWorkingDirectory(const std::string&) override { return true; }
    int MessageBox(const std::string& text, const std::string& caption, int) override {
        boxes.push_back(caption + "|" + text);
        return IDOK;
    }
    // The verdict the capability test gives.
    void Verdict(std::string failure, std::string warning) {
        acceleration.runTester = [failure, warning](std::string& f, std::string& w, bool& fresh) {
            f = failure;
            w = warning;
            fresh = true;
        };
    }

    std::vector<std::string> boxes, questions;
    int answer = IDYES;  // to the exit questions
};

}  // namespace Kesto
