// ---------- View: the shared dialog (confirmation, help, saving a profile) ----------

const HELP_STEPS = [
  'Распакуйте архив целиком. Для первой установки откройте Driver-x64 и запустите installer.exe от имени администратора.',
  'Перезагрузите Windows и откройте Kelvane.exe. При установленном Glissor 1.7.0 сразу откройте редактор.',
  'Измените кривую или угол и нажмите «Применить». Предыдущее применение можно отменить кнопкой со стрелкой рядом.',
];
const HELP_FILES =
  'Профили сохраняются в %LOCALAPPDATA%\\Kelvane. После перезагрузки последнее применение доступно в разделе «Профили».';
// Where the same folder is on Linux, where that variable is not set.
const HELP_FILES_LINUX = 'В Linux — в $XDG_DATA_HOME/Kelvane, без этой переменной в ~/.local/share/Kelvane.';

// Longest profile name the save dialog lets the user type.
const NAME_MAX = 64;

function dialogView() {
  const el = lookup({
    modal: 'modal',
    modalTitle: 'modalTitle',
    modalBody: 'modalBody',
    modalActions: 'modalActions',
  });
  let shown = 0; // serial of the dialog now built
  let save = null; // the save dialog's parts while it is shown

  function showModal(title, content, buttons) {
    el.modalTitle.textContent = title;
    el.modalBody.replaceChildren(...[content].flat().filter((part) => part != null));
    el.modalActions.replaceChildren(...buttons);
    if (!el.modal.open) el.modal.showModal();
  }

  function confirmBody(dialog) {
    showModal(dialog.title, element('p', 'dialog-copy', dialog.text), [
      button('Отмена', 'text', actions.closeDialog),
      button(dialog.label, 'primary', actions.confirmDialog),
    ]);
  }

  function helpBody(dialog, live) {
    const body = element('div', 'dialog-copy');
    if (dialog.driver) {
      body.append(element('p', null, live?.status?.detail || 'Связь с приложением пока не установлена.'));
    }
    const steps = element('ol');
    steps.append(...HELP_STEPS.map((step) => element('li', null, step)));
    body.append(steps, element('p', null, HELP_FILES), element('p', null, HELP_FILES_LINUX));
    showModal(dialog.driver ? 'Подключение драйвера' : 'Справка', body, [
      button('Закрыть', 'text', actions.closeDialog),
      button('Обновить подключение', 'primary', () => {
        actions.closeDialog();
        actions.requestRefresh();
      }),
    ]);
  }

  function saveBody() {
    const field = element('label', 'field');
    const input = element('input', 'dialog-input');
    input.type = 'text';
    input.maxLength = NAME_MAX;
    input.autocomplete = 'off';
    input.placeholder = 'Например, Рабочая мышь';
    input.id = 'profileName';
    const status = element('p', 'dialog-error');
    status.id = 'profileNameStatus';
    status.setAttribute('role', 'status');
    input.setAttribute('aria-describedby', status.id);
    field.append(element('span', null, 'Название профиля'), input);
    const confirmButton = button('Сохранить', 'primary', () => actions.save(input.value));
    input.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' || event.isComposing) return;
      event.preventDefault();
      if (!confirmButton.disabled) confirmButton.click();
    });
    showModal('Сохранить профиль', [field, status], [button('Отмена', 'text', actions.closeDialog), confirmButton]);
    input.focus();
    save = { input, status, button: confirmButton, pending: false };
  }

  function render({ dialog, live }) {
    if (!dialog) {
      shown = 0;
      save = null;
      if (el.modal.open) el.modal.close();
      return;
    }
    if (dialog.serial !== shown) {
      shown = dialog.serial;
      save = null;
      if (dialog.kind === 'confirm') confirmBody(dialog);
      else if (dialog.kind === 'help') helpBody(dialog, live);
      else if (dialog.kind === 'save') saveBody();
    }
    if (save) renderNameForm(save, dialog);
  }

  // A click on the dialog element itself outside its box is a click on the
  // backdrop; clicks in its padding also target the dialog, but land inside the box.
  function backdropClick(event) {
    if (event.target !== el.modal) return;
    const box = el.modal.getBoundingClientRect();
    const inside =
      event.clientX >= box.left &&
      event.clientX <= box.right &&
      event.clientY >= box.top &&
      event.clientY <= box.bottom;
    if (!inside) actions.closeDialog();
  }

  $('closeModal').addEventListener('click', actions.closeDialog);
  el.modal.addEventListener('click', backdropClick);
  // Escape closes the dialog by itself. The event comes a task later, by
  // when another dialog may have opened in its place.
  el.modal.addEventListener('close', () => {
    if (!el.modal.open) actions.closeDialog();
  });
  store.subscribe(['dialog'], render);
}

VIEWS.push(dialogView);
