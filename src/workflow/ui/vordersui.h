#pragma once

// Ties the order windows to the main window's commands ("Сервис" →
// "Заказ автотранспорта", "Доставка курьером", "Параметры e-mail...") and to
// the document operations, which open and print order files through them.
namespace VOrdersUi {
inline constexpr int kVehicleOrderCommand = 32940;
inline constexpr int kCourierOrderCommand = 32941;
inline constexpr int kMailOptionsCommand = 32991;
void Install();
void Uninstall();
} // namespace VOrdersUi
