// ---------- Codes: the page's names for the native side's numbers ----------

// Curve modes as the native side numbers them.
const MODE = Object.freeze({
  CLASSIC: 0,
  JUMP: 1,
  NATURAL: 2,
  SYNCHRONOUS: 3,
  POWER: 4,
  LUT: 5,
  NONE: 6,
});

// Indexed by mode; a classic curve with exponent 2 is shown as "Линейный".
const MODE_NAMES = ['Классический', 'Скачок', 'Естественный', 'Синхронный', 'Степенной', 'Таблица LUT', 'Без ускорения'];

// Which limits bound a classic or power curve (`cap_mode`).
const CAP_MODE = Object.freeze({
  BOTH: 0,
  INPUT: 1,
  OUTPUT: 2,
});

// Indexed by cap mode.
const CAP_MODE_NAMES = ['По двум пределам', 'По входу', 'По выходу'];

// The device entry that holds the settings of every mouse without its own.
const DEFAULT_DEVICE = -1;

// The driver's state as the status document names it.
const STATUS = Object.freeze({
  READY: 'ready',
  MISSING: 'missing',
  ERROR: 'error',
});

// What the plot's vertical axis shows.
const METRIC = Object.freeze({
  RATIO: 'ratio',
  OUTPUT: 'output',
});

// The four pages: title in the head and the breadcrumb, subtitle, and
// whether the editor's head buttons show.
const PAGES = Object.freeze({
  curve: {
    title: 'Кривая отклика',
    subtitle: 'Настройте чувствительность мыши на разных скоростях движения.',
    headActions: true,
  },
  cal: { title: 'Калибровка сенсора', subtitle: 'Измерьте отклонение от горизонтали при привычном хвате мыши.' },
  library: { title: 'Профили', subtitle: 'Храните свои настройки и сравнивайте разные варианты отклика.' },
  devices: { title: 'Устройства', subtitle: 'Укажите, как драйвер обрабатывает данные вашей мыши.' },
});
