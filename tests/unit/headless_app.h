// An application object without windows, for driving the program's course in tests.
#pragma once

#include <functional>
#include <vector>

#include "ui/application.h"
#include "ui/widgets.h"

namespace vx::test {

class HeadlessApp : public ui::Application {
 public:
  int ShowModal(ui::Form& form) override {
    modal_forms.push_back(form.name());
    if (on_modal) on_modal(form);
    return form.modal_result();
  }
  void Run(ui::Form& main_form) override {
    ++runs;
    main_form.NotifyShown();
    if (on_run) on_run(main_form);
  }
  void Terminate() override { ++terminations; }
  void Repaint(ui::Form&) override {}
  void ProcessMessages() override { ++message_pumps; }
  void ShowErrorBox(const Utf16& text) override { error_boxes.push_back(text); }
  int ShowMessageDialog(const MessageDialogPlan& plan, int x, int y) override {
    dialogs.push_back({plan, x, y});
    if (on_dialog) on_dialog(plan);
    return dialog_answers.empty() ? plan.buttons.at(0).result : NextAnswer();
  }
  int NextAnswer() {
    int answer = dialog_answers.front();
    dialog_answers.erase(dialog_answers.begin());
    return answer;
  }

  struct ShownDialog {
    MessageDialogPlan plan;
    int x, y;
  };
  std::vector<ShownDialog> dialogs;
  // Results the dialogs return in turn; when empty, a dialog returns its first button's result.
  std::vector<int> dialog_answers;

  std::vector<std::string> modal_forms;
  std::vector<Utf16> error_boxes;
  int runs = 0;
  int terminations = 0;
  int message_pumps = 0;
  std::function<void(ui::Form&)> on_modal;
  std::function<void(ui::Form&)> on_run;
  // Runs as each message dialog shows, before it answers (the user acting meanwhile).
  std::function<void(const MessageDialogPlan&)> on_dialog;
};

}  // namespace vx::test
